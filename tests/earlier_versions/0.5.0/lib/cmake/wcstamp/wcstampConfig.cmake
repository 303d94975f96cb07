# The installed wcstamp: the imported executables wcstamp::wcstamp (the tool,
# which users run by hand) and wcstamp::refresh (the build step), and the
# function wcstamp_add_stamp.  Nothing here depends on the consumer's
# policies; the files it includes set their own.

####### Expanded from @PACKAGE_INIT@ by configure_package_config_file() #######
####### Any changes to this file will be overwritten by the next CMake run ####
####### The input file was wcstampConfig.cmake.in                            ########

get_filename_component(PACKAGE_PREFIX_DIR "${CMAKE_CURRENT_LIST_DIR}/../../../" ABSOLUTE)

macro(set_and_check _var _file)
  set(${_var} "${_file}")
  if(NOT EXISTS "${_file}")
    message(FATAL_ERROR "File or directory ${_file} referenced by variable ${_var} does not exist !")
  endif()
endmacro()

macro(check_required_components _NAME)
  foreach(comp ${${_NAME}_FIND_COMPONENTS})
    if(NOT ${_NAME}_${comp}_FOUND)
      if(${_NAME}_FIND_REQUIRED_${comp})
        set(${_NAME}_FOUND FALSE)
      endif()
    endif()
  endforeach()
endmacro()

####################################################################################

# wcstamp is built and tested with CMake 3.21 and later, and its package
# keeps to the same minimum: one number for its users to know.
if(CMAKE_VERSION VERSION_LESS 3.21)
	set(wcstamp_FOUND FALSE)
	set(wcstamp_NOT_FOUND_MESSAGE "wcstamp needs CMake 3.21 or later; this is ${CMAKE_VERSION}")
	return()
endif()

include("${CMAKE_CURRENT_LIST_DIR}/wcstampTargets.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/wcstampAddStamp.cmake")
check_required_components(wcstamp)
