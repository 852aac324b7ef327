// Linked only into the runner of the tests that start QtWebEngine: Chromium inside
// libQt6WebEngineCore frees some of its own objects with a sized delete of another size, which
// AddressSanitizer reports as a new-delete-type mismatch at start-up, before any of our code
// runs. Only that check is turned off, and only in that runner; every other check (and leak
// detection) stays on, and the runner of the other window tests keeps this check too.

#if defined(__SANITIZE_ADDRESS__)
#define VELORA_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELORA_ASAN 1
#endif
#endif

#ifdef VELORA_ASAN
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
#endif
