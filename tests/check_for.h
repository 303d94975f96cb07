// The checks the tests make beyond UnitTest++'s own, and a count of all.
#ifndef WCSTAMP_TESTS_CHECK_FOR_H
#define WCSTAMP_TESTS_CHECK_FOR_H

#include <UnitTest++/UnitTest++.h>

#include <cstddef>
#include <string>

// Each check a test makes is counted, so that a program whose tests could
// check nothing here (each skipped what it checks, sandbox.h's skipped())
// is told from one that skipped some rows and checked the others.  Defined
// in sandbox.cpp.
void countCheck();
size_t checksMade();
#undef CHECK
#undef CHECK_EQUAL
#define CHECK(value) UNITTEST_MULTILINE_MACRO_BEGIN countCheck(); UNITTEST_CHECK(value); UNITTEST_MULTILINE_MACRO_END
#define CHECK_EQUAL(expected, actual) \
	UNITTEST_MULTILINE_MACRO_BEGIN countCheck(); UNITTEST_CHECK_EQUAL(expected, actual); UNITTEST_MULTILINE_MACRO_END

// CHECK_EQUAL for a row of a table of cases: the row's label goes on both
// sides, so that a failure says which row it was.
inline std::string labelled(const std::string& label, const std::string& value) { return label + ": " + value; }
inline std::string labelled(const std::string& label, long value) { return label + ": " + std::to_string(value); }
#define CHECK_EQUAL_FOR(label, expected, actual) CHECK_EQUAL(labelled(label, expected), labelled(label, actual))

// Whether text holds part, or lacks it; a failure shows part and the whole
// text.  The caller has contains() (sandbox.h).
#define CHECK_CONTAINS(text, part) \
	CHECK_EQUAL(std::string(part), contains(text, part) ? std::string(part) : std::string(text))
#define CHECK_LACKS(text, part) CHECK_EQUAL(std::string(), contains(text, part) ? std::string(text) : std::string())

#endif
