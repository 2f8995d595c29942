#pragma once

// What carries out the key engine's effects and Finder's requests for the
// helper. The helper's start-up makes one over its engine as soon as the
// engine stands and owns both to the end of the process; the program's
// (`system`) owns the actions and the parts they reach (menu presses,
// Spotlight's clipboard history, image paste, Finder) and posts keys and
// reads the layout through that one engine. Tests record instead.
//
// Main thread only: the helper hands every effect over on the main queue.

#include "DovraneKit/KeyRouter.h"

#include <functional>
#include <memory>
#include <string>

namespace dovrane::keys {

class KeyEngine;

class EffectPerformer {
public:
    virtual ~EffectPerformer() = default;

    /// Carries out one effect, in the order the router produced them.
    virtual void performEffect(const KeyRouter::Effect& effect) = 0;
    /// A new text document (`text`) or folder in a folder of Finder's.
    virtual void createNewItem(const std::string& folder, bool text) = 0;
    /// Starts watching whether a text field has the focus in Finder.
    virtual void startFinderFocusWatch(std::function<void(bool typing)> changed) = 0;

    /// The program's performer over `engine`, which must outlive it, on the
    /// system's scheduler.
    static std::unique_ptr<EffectPerformer> system(KeyEngine& engine);
};

} // namespace dovrane::keys
