// The host's product directory as the path library keeps it: asked for by
// MakeInstallationRelative until the host gives a non-empty answer, and kept from then on for
// the module's lifetime. Internal to the library and its tests.
#pragma once

// Empties the kept product directory, so that the next use asks the host again, as a freshly
// loaded module would. For tests, each of which starts from a module that has asked nothing.
void ForgetProductDirectory();
