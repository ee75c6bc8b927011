// The camera tests run GStreamer, whose GLib allocations come without frame
// pointers: AddressSanitizer's fast unwinder stops at g_malloc, and the
// leak suppressions that name GLib's and GStreamer's own frames
// (tools/lsan.supp) never match. These tests take the full unwinder, a few
// frames deep.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options()
{
    return "fast_unwind_on_malloc=0:malloc_context_size=16";
}
#endif
