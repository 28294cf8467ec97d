# AddressSanitizer and UndefinedBehaviorSanitizer for every target of the
# tree. Any report ends the process with an error, so a test that triggers
# one fails; scripts/test.sh runs the whole suite in such a tree.
option(ORVANTA_SANITIZE "Build with -fsanitize=address,undefined" OFF)
if(ORVANTA_SANITIZE)
  set(ORVANTA_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all
    -fno-omit-frame-pointer)
  add_compile_options(${ORVANTA_SANITIZER_FLAGS})
  add_link_options(${ORVANTA_SANITIZER_FLAGS})
endif()
