#[=======================================================================[.rst:
wcstamp_changelog_date
----------------------

::

  wcstamp_changelog_date(<out> <date>)

Sets ``<out>`` to the day ``<date>`` (``YYYY-MM-DD``) as a
Debian changelog's trailer writes it: ``Thu, 24 Dec 2026 00:00:00 +0000``.
A date that is no day of the calendar (``2026-02-30``) is an error, not the
day it would run over into.
#]=======================================================================]
function(wcstamp_changelog_date out date)
	if(NOT date MATCHES "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
		message(FATAL_ERROR "not a date of the form YYYY-MM-DD: \"${date}\"")
	endif()
	set(year ${CMAKE_MATCH_1})
	set(month ${CMAKE_MATCH_2})
	set(day ${CMAKE_MATCH_3})
	# The days since 1970-01-01, with the year taken to begin in March, so
	# that a leap day is its last: the months before a day then add
	# (153 * month + 2) / 5 days, month 0 being March.
	if(month LESS_EQUAL 2)
		math(EXPR year "${year} - 1")
		math(EXPR month "${month} + 9")
	else()
		math(EXPR month "${month} - 3")
	endif()
	math(EXPR days "${year} * 365 + ${year} / 4 - ${year} / 100 + ${year} / 400 + (153 * ${month} + 2) / 5 + ${day} - 1 - 719468")
	# string(TIMESTAMP) formats SOURCE_DATE_EPOCH when it is set: that day's
	# midnight, for these calls alone.
	set(_wcstamp_saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
	math(EXPR epoch "${days} * 86400")
	set(ENV{SOURCE_DATE_EPOCH} ${epoch})
	string(TIMESTAMP formatted "%a, %d %b %Y %H:%M:%S +0000" UTC)
	string(TIMESTAMP back "%Y-%m-%d" UTC)
	set(ENV{SOURCE_DATE_EPOCH} "${_wcstamp_saved_epoch}")
	if(NOT back STREQUAL date)
		message(FATAL_ERROR "not a day of the calendar: ${date}")
	endif()
	set(${out} "${formatted}" PARENT_SCOPE)
endfunction()
