# Compiler warnings for one target of ours: vidurara_warnings(TARGET).
option(VIDURARA_WERROR "Treat compiler warnings as errors" OFF)
set(vidurara_warning_flags)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  # Not -Wnull-dereference: with GCC 12 it fires inside Qt's inline QPointer and
  # QWidget code wherever a guarded pointer is used, burying real warnings under false
  # ones.
  list(APPEND vidurara_warning_flags
    -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
    -Woverloaded-virtual -Wdouble-promotion -Wformat=2)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    list(APPEND vidurara_warning_flags -Wuseless-cast)
  endif()
  if(VIDURARA_WERROR)
    list(APPEND vidurara_warning_flags -Werror)
  endif()
endif()

function(vidurara_warnings target)
  target_compile_options(${target} PRIVATE ${vidurara_warning_flags})
endfunction()
