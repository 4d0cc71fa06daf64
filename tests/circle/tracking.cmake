# Tests of the circle overlay, the Control Panel and its tracking loop.
vidurara_add_test(NAME test_tracking SOURCES test_tracking.cpp LIBS vidurara_circle GUI TIMEOUT 120)

vidurara_add_test(NAME test_tracking_blackbox SOURCES test_tracking_blackbox.cpp
                  LIBS Qt6::Widgets GUI TIMEOUT 240)
target_compile_definitions(test_tracking_blackbox PRIVATE VIDURARA_EXECUTABLE="$<TARGET_FILE:vidurara>")
add_dependencies(test_tracking_blackbox vidurara)

# The real program on several screens. The X screen can grow to 3840x1600; the test
# arranges RandR monitors itself, also while the program runs.
vidurara_add_test(NAME test_screens_blackbox SOURCES test_screens_blackbox.cpp
                  LIBS Qt6::Widgets GUI SCREEN 3840x1600x24 SIZE 2560x800
                  MONITORS LEFT:1280x800+0+0 RIGHT:1280x800+1280+0 TIMEOUT 400)
target_compile_definitions(test_screens_blackbox PRIVATE VIDURARA_EXECUTABLE="$<TARGET_FILE:vidurara>")
add_dependencies(test_screens_blackbox vidurara)

# What the tick reads of the window system's delivered input (under X11, whose back end
# delivers it).
vidurara_add_test(NAME test_global_input SOURCES test_global_input.cpp LIBS vidurara_circle vidurara_platform GUI)
