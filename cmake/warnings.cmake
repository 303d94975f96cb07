# Every target of the project compiles with the same warnings, errors on none.
function(wcstamp_warnings target)
	if(MSVC)
		target_compile_options(${target} PRIVATE /W4)
		# strtok and friends are the standard run-time's; keep them.
		target_compile_definitions(${target} PRIVATE _CRT_SECURE_NO_WARNINGS)
	else()
		target_compile_options(${target} PRIVATE -Wall -Wextra)
	endif()
endfunction()
