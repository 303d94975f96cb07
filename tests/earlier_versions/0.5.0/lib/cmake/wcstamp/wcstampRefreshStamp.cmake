# What build trees configured with an earlier wcstamp (0.2.0) run as their
# stamp step:
#   cmake -DWCSTAMP_TOOL=<wcstamp> -DWCSTAMP_SETTINGS=<settings> -P wcstampRefreshStamp.cmake
# That step is gone: it wrote into the working copy, which builds no longer
# do.  Such a tree needs configuring again to get the step that replaced it,
# and an upgrade over the same prefix, which leaves the earlier files in
# place, would otherwise go on running the earlier step without a word.
# The settings are <build>/CMakeFiles/wcstamp/<key>/settings.cmake.
if(WCSTAMP_SETTINGS MATCHES "^(.+)/CMakeFiles/wcstamp/[0-9a-f]+/settings\\.cmake$")
	set(_wcstamp_again "run cmake on it again (cmake \"${CMAKE_MATCH_1}\")")
	set(_wcstamp_tree "${CMAKE_MATCH_1}")
else()
	set(_wcstamp_again "run cmake on it again")
	set(_wcstamp_tree "this build tree")
endif()
message(FATAL_ERROR "wcstamp: ${_wcstamp_tree} was configured with an earlier wcstamp, whose build step "
	"this one no longer has; ${_wcstamp_again}, then build")
