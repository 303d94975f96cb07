# Installing wcstamp (the tool, a CMake package for builds that use it, and
# on Linux its man page) and packing that with CPack: a Debian package from
# a Linux build, a zip from a Windows one.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(WCSTAMP_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/wcstamp)

install(TARGETS wcstamp EXPORT wcstampTargets RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

if(WIN32)
	# The Windows zip: the program, the CMake package, and the README and the
	# licence as text files that any Windows program opens.
	install(FILES README.md DESTINATION . RENAME README.txt)
	install(FILES LICENSE DESTINATION . RENAME LICENSE.txt)
else()
	# The man page and the changelog are installed compressed, as Debian's
	# policy asks; man reads either form.  -n keeps time stamps out of the
	# archives.
	find_program(GZIP_EXECUTABLE gzip REQUIRED)
	function(wcstamp_compressed source target)
		add_custom_command(OUTPUT ${target}
			COMMAND ${GZIP_EXECUTABLE} -9 -n -c ${source} > ${target}
			DEPENDS ${source}
			COMMENT "Compressing ${source}")
	endfunction()
	set(man_page ${CMAKE_CURRENT_BINARY_DIR}/wcstamp/wcstamp.1.gz)
	wcstamp_compressed(${CMAKE_CURRENT_BINARY_DIR}/wcstamp/wcstamp.1 ${man_page})
	configure_file(cmake/debian/changelog.in debian/changelog @ONLY)
	set(changelog ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog.gz)
	wcstamp_compressed(${CMAKE_CURRENT_BINARY_DIR}/debian/changelog ${changelog})
	add_custom_target(wcstamp_docs ALL DEPENDS ${man_page} ${changelog})
	install(FILES ${man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
	# The example program, with its CMakeLists.txt and Makefile to copy from.
	install(DIRECTORY examples/about DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
	install(DIRECTORY examples/about-box DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples PATTERN svninfo.cpp EXCLUDE)

	# The machine-readable copyright file carries LICENSE's permission text,
	# indented, with "." for its blank lines.
	file(READ LICENSE license)
	string(REGEX REPLACE "^.*(Permission is hereby granted)" "\\1" license "${license}")
	string(REGEX REPLACE "\n+$" "" license "${license}")
	string(REPLACE "\n\n" "\n.\n" license "${license}")
	string(REPLACE "\n" "\n " LICENSE_TEXT " ${license}\n")
	configure_file(cmake/debian/copyright.in debian/copyright @ONLY)
	install(FILES ${CMAKE_CURRENT_BINARY_DIR}/debian/copyright ${changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

install(EXPORT wcstampTargets NAMESPACE wcstamp:: DESTINATION ${WCSTAMP_CMAKE_DIR})
configure_package_config_file(cmake/wcstampConfig.cmake.in
	${CMAKE_CURRENT_BINARY_DIR}/wcstampConfig.cmake
	INSTALL_DESTINATION ${WCSTAMP_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/wcstampConfigVersion.cmake
	COMPATIBILITY SameMajorVersion
	# The package holds a program and CMake code: any consumer may take it,
	# whatever it compiles for (-m32, a cross build).
	ARCH_INDEPENDENT)
install(FILES
	${CMAKE_CURRENT_BINARY_DIR}/wcstampConfig.cmake
	${CMAKE_CURRENT_BINARY_DIR}/wcstampConfigVersion.cmake
	cmake/wcstampAddStamp.cmake
	cmake/wcstampRefreshStamp.cmake
	DESTINATION ${WCSTAMP_CMAKE_DIR})

# cpack -G DEB in a Linux build tree.  subversion is recommended, not required:
# without a client the tool still writes a stamp (with an empty revision), so
# a build from an exported tree keeps working; apt installs recommendations
# by default, and dpkg -i works on a machine without a client.
set(CPACK_PACKAGE_NAME wcstamp)
set(CPACK_PACKAGE_VENDOR "the wcstamp developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "stamp a Subversion working copy's revision into svninfo.cpp")
set(CPACK_PACKAGE_DESCRIPTION
"wcstamp runs svn info in a working copy and writes its revision into a
generated source file, svninfo.cpp, which defines the wxWidgets string
SvnRevision. A program built from the working copy compiles the file in
and so carries the revision it was built from. A CMake package
(find_package(wcstamp), wcstamp_add_stamp) runs it on every build.")
set(CPACK_PACKAGE_CONTACT "${WCSTAMP_MAINTAINER}")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS subversion)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# In a Windows build, cpack makes wcstamp-<version>-win64.zip, all of it in
# the folder wcstamp-<version>-win64.
if(WIN32)
	set(CPACK_GENERATOR ZIP)
else()
	set(CPACK_GENERATOR DEB)
	set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
endif()
include(CPack)
