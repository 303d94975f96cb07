#----------------------------------------------------------------
# Generated CMake target import file for configuration "Release".
#----------------------------------------------------------------

# Commands may need to know the format version.
set(CMAKE_IMPORT_FILE_VERSION 1)

# Import target "wcstamp::wcstamp" for configuration "Release"
set_property(TARGET wcstamp::wcstamp APPEND PROPERTY IMPORTED_CONFIGURATIONS RELEASE)
set_target_properties(wcstamp::wcstamp PROPERTIES
  IMPORTED_LOCATION_RELEASE "${_IMPORT_PREFIX}/bin/wcstamp"
  )

list(APPEND _cmake_import_check_targets wcstamp::wcstamp )
list(APPEND _cmake_import_check_files_for_wcstamp::wcstamp "${_IMPORT_PREFIX}/bin/wcstamp" )

# Import target "wcstamp::refresh" for configuration "Release"
set_property(TARGET wcstamp::refresh APPEND PROPERTY IMPORTED_CONFIGURATIONS RELEASE)
set_target_properties(wcstamp::refresh PROPERTIES
  IMPORTED_LOCATION_RELEASE "${_IMPORT_PREFIX}/bin/wcstamp-refresh"
  )

list(APPEND _cmake_import_check_targets wcstamp::refresh )
list(APPEND _cmake_import_check_files_for_wcstamp::refresh "${_IMPORT_PREFIX}/bin/wcstamp-refresh" )

# Commands beyond this point should not need to know the version.
set(CMAKE_IMPORT_FILE_VERSION)
