# The keyboard helper's effects and the actions they reach (menus, Finder,
# Spotlight), a library of their own so that they build and test apart from
# the helper's start-up and key engine.

add_library(DovraneKeysActions STATIC
  ${CMAKE_CURRENT_LIST_DIR}/Actions.cpp ${CMAKE_CURRENT_LIST_DIR}/MenuPress.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SpotlightClipboard.cpp)
dovrane_warnings(DovraneKeysActions)
target_include_directories(DovraneKeysActions PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(DovraneKeysActions PUBLIC DovraneKit Platform)

dovrane_test(NAME DovraneKeysActionsTests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/ActionsTests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/MenuPressTests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/SpotlightClipboardTests.cpp
  LIBRARIES DovraneKeysActions)
