#pragma once
// Forced into every file of this suite (extra.cmake): the table of module
// kinds gains one kind, "Zaehlwerk", exactly as docs/adding-a-module-kind.md
// tells a newcomer to add one that works like the counter module, with the
// counter's dialog and behaviours.
#define MORVALINK_EXTRA_KIND Zaehlwerk
#define MORVALINK_EXTRA_KIND_ROW                                                                                       \
    {                                                                                                                  \
        "Zaehlwerk", false, K::Zaehlwerk, 4, D::Counter, -1, -1, -1, -1, true, 0, false, 0, false, kLiveCounter,       \
            false, BehavesAs(K::Counter)                                                                               \
    }
