// Extension built-ins and the extension list (placeholder header: holds only what other modules need so far).
#pragma once

// The names of the supported extensions, separated by single blanks.
extern const char* pr_extensionlist;
