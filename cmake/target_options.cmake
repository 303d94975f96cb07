# What every target of the project compiles with: the same warnings (errors
# on none), on Linux the hardening that the distribution's own packages get,
# and, when asked for, the sanitizers and the fuzzer's coverage.
option(WCSTAMP_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(WCSTAMP_FUZZ "Instrument for libFuzzer and build the fuzz targets (clang)" OFF)
if(WCSTAMP_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
	message(FATAL_ERROR "WCSTAMP_FUZZ needs clang (-DCMAKE_CXX_COMPILER=clang++)")
endif()

# PIE, a stack protector, fortified calls and a read-only GOT bound at start,
# each where the compiler and linker take it.  PIE is asked for outright:
# POSITION_INDEPENDENT_CODE alone compiles with -fPIE but links with -pie only
# after check_pie_supported(), whose results would land in a parent
# project's cache.  Fortification needs the optimizer, so it is left out of
# Debug builds.  Windows builds keep ASLR and DEP, which MinGW-w64 and MSVC
# turn on by default.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
	include(CheckCXXCompilerFlag)
	include(CheckLinkerFlag)
	check_linker_flag(CXX -pie WCSTAMP_HAS_PIE)
	check_cxx_compiler_flag(-fstack-protector-strong WCSTAMP_HAS_STACK_PROTECTOR)
	check_linker_flag(CXX "LINKER:-z,relro,-z,now" WCSTAMP_HAS_RELRO_NOW)
	set(WCSTAMP_HARDENING ON)
endif()

function(wcstamp_target_options target)
	if(MSVC)
		target_compile_options(${target} PRIVATE /W4)
		# strtok and friends are the standard run-time's; keep them.
		target_compile_definitions(${target} PRIVATE _CRT_SECURE_NO_WARNINGS)
	else()
		target_compile_options(${target} PRIVATE -Wall -Wextra)
	endif()
	if(WCSTAMP_HARDENING)
		set_property(TARGET ${target} PROPERTY POSITION_INDEPENDENT_CODE ON)
		get_target_property(type ${target} TYPE)
		if(WCSTAMP_HAS_PIE AND type STREQUAL "EXECUTABLE")
			target_link_options(${target} PRIVATE -pie)
		endif()
		if(WCSTAMP_HAS_STACK_PROTECTOR)
			target_compile_options(${target} PRIVATE -fstack-protector-strong)
		endif()
		target_compile_options(${target} PRIVATE
			$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2>)
		if(WCSTAMP_HAS_RELRO_NOW)
			target_link_options(${target} PRIVATE "LINKER:-z,relro,-z,now")
		endif()
	endif()
	if(WCSTAMP_SANITIZE)
		# Any report ends the program with a failure, so no test can pass over one.
		set(sanitizers -fsanitize=address,undefined -fno-sanitize-recover=all)
		target_compile_options(${target} PRIVATE ${sanitizers} -fno-omit-frame-pointer)
		target_link_options(${target} PRIVATE ${sanitizers})
	endif()
	if(WCSTAMP_FUZZ)
		target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
	endif()
endfunction()

# Links the C++ run-time into program (the first of targets; the rest are the
# libraries it links).  A bare Windows machine has neither MinGW's run-time
# DLLs nor Visual C++'s redistributable.  On Linux, binding the dynamic
# libstdc++ would multiply the tool's instructions (docs/design.md says by
# how much); the C library stays shared, as Debian's policy wants.  On
# Windows the entry point is wmain (-municode), which gets the command line
# intact.
function(wcstamp_runtime_linked_in program)
	if(MINGW)
		target_link_options(${program} PRIVATE -static -municode)
	elseif(MSVC)
		set_property(TARGET ${program} ${ARGN} PROPERTY
			MSVC_RUNTIME_LIBRARY "MultiThreaded$<$<CONFIG:Debug>:Debug>")
	elseif(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT WCSTAMP_SANITIZE)
		target_link_options(${program} PRIVATE -static-libstdc++ -static-libgcc)
	endif()
endfunction()
