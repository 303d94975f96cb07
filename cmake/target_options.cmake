# What every target of the project compiles with: the same warnings (errors
# on none) and, when asked for, the sanitizers and the fuzzer's coverage.
option(WCSTAMP_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(WCSTAMP_FUZZ "Instrument for libFuzzer and build the fuzz targets (clang)" OFF)
if(WCSTAMP_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
	message(FATAL_ERROR "WCSTAMP_FUZZ needs clang (-DCMAKE_CXX_COMPILER=clang++)")
endif()

function(wcstamp_target_options target)
	if(MSVC)
		target_compile_options(${target} PRIVATE /W4)
		# strtok and friends are the standard run-time's; keep them.
		target_compile_definitions(${target} PRIVATE _CRT_SECURE_NO_WARNINGS)
	else()
		target_compile_options(${target} PRIVATE -Wall -Wextra)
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
