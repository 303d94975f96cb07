# Installing wcstamp (the tool, a CMake package and a make fragment for
# builds that use it, on Windows MSBuild targets, and on Linux its man page) and packing that with CPack: a Debian package from
# a Linux build, a zip from a Windows one.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(WCSTAMP_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/wcstamp)
set(WCSTAMP_MAINTAINER "wcstamp developers <wcstamp@example.org>" CACHE STRING
	"Maintainer named in the Debian package")

install(TARGETS wcstamp wcstamp_refresh EXPORT wcstampTargets RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

if(WIN32)
	# The Windows zip: the program, the CMake package, a README for Windows
	# users and the licence.  The README's source keeps LF line ends, so that
	# no checkout converts it; the zip's copy gets CR LF here.
	configure_file(docs/windows-readme.txt.in README.txt @ONLY NEWLINE_STYLE CRLF)
	install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README.txt DESTINATION .)
	install(FILES LICENSE DESTINATION . RENAME LICENSE.txt)
	# The MSBuild targets where a NuGet native package keeps them, which a
	# package reference imports by itself; they run bin's step.
	install(FILES integration/msbuild/wcstamp.targets DESTINATION build/native)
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
	set(step_man_page ${CMAKE_CURRENT_BINARY_DIR}/integration/step/wcstamp-refresh.1.gz)
	wcstamp_compressed(${CMAKE_CURRENT_BINARY_DIR}/integration/step/wcstamp-refresh.1 ${step_man_page})
	# The release date as the changelog writes it.
	include(cmake/changelog_date.cmake)
	wcstamp_changelog_date(WCSTAMP_CHANGELOG_DATE ${WCSTAMP_RELEASE_DATE})
	configure_file(cmake/debian/changelog.in debian/changelog @ONLY)
	set(changelog ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog.gz)
	wcstamp_compressed(${CMAKE_CURRENT_BINARY_DIR}/debian/changelog ${changelog})
	add_custom_target(wcstamp_docs ALL DEPENDS ${man_page} ${step_man_page} ${changelog})
	install(FILES ${man_page} ${step_man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
	# The example programs, with their CMakeLists.txt (and Makefile and
	# meson.build) to copy from: their own files, not what a build in the
	# source tree left beside them.
	install(FILES examples/about/CMakeLists.txt examples/about/Makefile examples/about/meson.build
		examples/about/meson_options.txt
		examples/about/about.cpp
		DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples/about)
	install(FILES examples/about-box/CMakeLists.txt examples/about-box/about-box.cpp examples/about-box/about-box.rc.in
		DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples/about-box)
	install(FILES examples/about-msbuild/about.vcxproj examples/about-msbuild/version.rc.in
		DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples/about-msbuild)
	# The documents, which the man page points to, laid out as in the source
	# tree so that their links lead where they lead there: the README and
	# the pages it links at the top, docs/ with its picture, and the
	# benchmark results they cite.
	install(FILES README.md CONTRIBUTING.md CHANGELOG.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
	file(GLOB documents CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.md)
	install(FILES ${documents} DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
	install(FILES docs/images/about-box.png DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs/images)
	install(FILES bench/results.md bench/results.png DESTINATION ${CMAKE_INSTALL_DOCDIR}/bench)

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

# What other builds take in: the CMake package (its config file configured
# from its template, and the file that tells a build tree of 0.2.0 to be
# configured again) and the make fragment, which run the build step
# installed beside the tool, as the Meson recipe does.
install(FILES integration/make/wcstamp.mk DESTINATION ${CMAKE_INSTALL_DATADIR}/wcstamp)

install(EXPORT wcstampTargets NAMESPACE wcstamp:: DESTINATION ${WCSTAMP_CMAKE_DIR})
configure_package_config_file(integration/cmake/wcstampConfig.cmake.in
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
	DESTINATION ${WCSTAMP_CMAKE_DIR})
install(DIRECTORY integration/cmake/ DESTINATION ${WCSTAMP_CMAKE_DIR} PATTERN "*.in" EXCLUDE)

# cpack -G DEB in a Linux build tree.  subversion is recommended, not required:
# without a client the tool and the step still write a stamp (with an empty
# revision), so a build from an exported tree keeps working; apt installs recommendations
# by default, and dpkg -i works on a machine without a client.
set(CPACK_PACKAGE_NAME wcstamp)
set(CPACK_PACKAGE_VENDOR "the wcstamp developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "stamp a Subversion working copy's revision into svninfo.cpp")
set(CPACK_PACKAGE_DESCRIPTION
"wcstamp runs svn info in a working copy and writes its revision into a
generated source file, svninfo.cpp, which defines the wxWidgets string
SvnRevision. A program built from the working copy compiles the file in
and so carries the revision it was built from. Its build step,
wcstamp-refresh, stamps a program on every build of a CMake project
(find_package(wcstamp), wcstamp_add_stamp) without writing into the
working copy.")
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
