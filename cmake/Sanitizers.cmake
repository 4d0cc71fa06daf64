# AddressSanitizer and UndefinedBehaviorSanitizer for one target of ours, when the build
# asks for them: vidurara_sanitize(TARGET). Every target of ours calls it, the static
# libraries too, since a library built without them hides its faults from the program
# that links it. Any report ends the process with a failure (UBSan does not recover),
# so a test that trips one fails.
option(VIDURARA_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
set(vidurara_sanitizer_flags)
if(VIDURARA_SANITIZE)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    message(FATAL_ERROR "VIDURARA_SANITIZE needs GCC or Clang")
  endif()
  set(vidurara_sanitizer_flags
      -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
endif()

function(vidurara_sanitize target)
  if(vidurara_sanitizer_flags)
    target_compile_options(${target} PRIVATE ${vidurara_sanitizer_flags})
    target_link_options(${target} PRIVATE ${vidurara_sanitizer_flags})
  endif()
endfunction()
