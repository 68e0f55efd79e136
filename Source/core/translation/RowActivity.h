#pragma once

namespace velmarr
{

/** What a row just did, as the translation tells whoever follows the rows'
    states (the controller feedback). Told on the thread that translated.
*/
enum class RowActivity : int
{
    sent,        // a message that ends by itself: a note with its automatic Note Off, a controller, a program change
    noteStarted, // a "While held" note began
    noteEnded,   // and ended
    toggledOn,   // a toggle row latched
    toggledOff,  // and was let off (by a press, or because everything was released)
    released     // the row's control was let go
};

} // namespace velmarr
