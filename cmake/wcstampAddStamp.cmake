# wcstamp_add_stamp(<target> [DIRECTORY <working copy>])
#
# Stamps the working copy's revision into <working copy>/svninfo.cpp before
# <target> compiles, on every build, and compiles that file into <target>.
# The working copy defaults to the calling directory's source directory.
# Every build runs wcstamp, because moving the working copy to another
# revision changes no file the build knows about; only svninfo.cpp is then
# compiled again.
function(wcstamp_add_stamp target)
	cmake_parse_arguments(PARSE_ARGV 1 arg "" "DIRECTORY" "")
	if(arg_UNPARSED_ARGUMENTS)
		message(FATAL_ERROR "wcstamp_add_stamp: unexpected arguments: ${arg_UNPARSED_ARGUMENTS}")
	endif()
	if(NOT TARGET ${target})
		message(FATAL_ERROR "wcstamp_add_stamp: ${target} is not a target")
	endif()
	if(NOT TARGET wcstamp::wcstamp)
		message(FATAL_ERROR "wcstamp_add_stamp: no wcstamp::wcstamp target; find_package(wcstamp) first")
	endif()
	set(directory ${CMAKE_CURRENT_SOURCE_DIR})
	if(arg_DIRECTORY)
		get_filename_component(directory "${arg_DIRECTORY}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
	endif()
	set(stamp ${directory}/svninfo.cpp)

	add_custom_target(${target}_svninfo
		COMMAND wcstamp::wcstamp ${directory}
		BYPRODUCTS ${stamp}
		COMMENT "Stamping the revision of ${directory} into svninfo.cpp"
		VERBATIM)
	set_source_files_properties(${stamp} PROPERTIES GENERATED TRUE)
	target_sources(${target} PRIVATE ${stamp})
	add_dependencies(${target} ${target}_svninfo)
endfunction()
