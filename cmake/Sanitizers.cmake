# AddressSanitizer and UndefinedBehaviorSanitizer for every target of ours: they reach
# each target through the warnings target, which all of them link. Any report ends the
# process with a failure (UBSan does not recover), so a test that trips one fails.
option(VIDURARA_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
add_library(vidurara_sanitizers INTERFACE)
if(VIDURARA_SANITIZE)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    message(FATAL_ERROR "VIDURARA_SANITIZE needs GCC or Clang")
  endif()
  set(flags -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_compile_options(vidurara_sanitizers INTERFACE ${flags})
  target_link_options(vidurara_sanitizers INTERFACE ${flags})
endif()
target_link_libraries(vidurara_warnings INTERFACE vidurara_sanitizers)
