# The keyboard helper's effects and the actions they reach (menus, Finder,
# Spotlight, image paste), a library of their own so that they build and
# test apart from the helper's start-up and key engine. Qt's image support
# turns pasted TIFF into PNG.

find_package(Qt6 REQUIRED COMPONENTS Gui)

add_library(DovraneKeysActions STATIC
  ${CMAKE_CURRENT_LIST_DIR}/Actions.cpp ${CMAKE_CURRENT_LIST_DIR}/FinderActions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FinderScript.cpp ${CMAKE_CURRENT_LIST_DIR}/ImagePaste.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Log.cpp ${CMAKE_CURRENT_LIST_DIR}/MenuPress.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SpotlightClipboard.cpp)
dovrane_warnings(DovraneKeysActions)
target_include_directories(DovraneKeysActions PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(DovraneKeysActions PUBLIC DovraneKit Platform PRIVATE Qt6::Gui)

dovrane_test(NAME DovraneKeysActionsTests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/ActionsOnTheMacTests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/ActionsTests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/FinderActionsTests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/ImagePasteTests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/MenuPressTests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/SpotlightClipboardTests.cpp
  LIBRARIES DovraneKeysActions Qt6::Gui)
