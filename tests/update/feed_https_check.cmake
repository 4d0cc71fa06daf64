# Configures the project with feed addresses that are not https, each into a fresh
# folder, and expects every one to be refused with the message that says what to do.
#   cmake -DSOURCE=<project> -DWORK=<scratch folder> -P feed_https_check.cmake
set(refused
  "http://127.0.0.1/Updates/vidurara.xml"
  "HTTP://www.example.org/Updates/vidurara.xml"
  "ftp://www.example.org/Updates/vidurara.xml"
  "www.example.org/Updates/vidurara.xml"
  "https:///Updates/vidurara.xml"
  "")
foreach(url IN LISTS refused)
  file(REMOVE_RECURSE "${WORK}")
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -S "${SOURCE}" -B "${WORK}" "-DVIDURARA_FEED_URL=${url}"
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(result EQUAL 0)
    message(FATAL_ERROR "the feed address \"${url}\" was accepted:\n${out}${err}")
  endif()
  string(REGEX REPLACE "[ \t\r\n]+" " " said "${err}")
  if(NOT said MATCHES "VIDURARA_FEED_URL must be an https address, not \"")
    message(FATAL_ERROR "the feed address \"${url}\" failed without saying why:\n${err}")
  endif()
  message(STATUS "refused as it should be: \"${url}\"")
endforeach()
file(REMOVE_RECURSE "${WORK}")
