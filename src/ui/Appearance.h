#pragma once

// The application-wide look: the Fusion style with our light or dark palette, for every window,
// menu and dialog at once, under our menus, scroll bars and standard pictures.
namespace Appearance {

void apply(bool dark);

} // namespace Appearance
