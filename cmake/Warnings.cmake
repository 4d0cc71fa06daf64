# Warning settings as an interface target, linked by every target of ours.
option(VIDURARA_WERROR "Treat compiler warnings as errors" OFF)
add_library(vidurara_warnings INTERFACE)
# No: with GCC 12 it fires inside Qt's inline QPointer and QWidget code
# wherever a guarded pointer is used, burying real warnings under false ones.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  target_compile_options(vidurara_warnings INTERFACE
    -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
    -Woverloaded-virtual -Wdouble-promotion -Wformat=2)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(vidurara_warnings INTERFACE -Wuseless-cast)
  endif()
  if(VIDURARA_WERROR)
    target_compile_options(vidurara_warnings INTERFACE -Werror)
  endif()
endif()
