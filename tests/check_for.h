// CHECK_EQUAL for a row of a table of cases: the row's label goes on both
// sides, so that a failure says which row it was.
#ifndef WCSTAMP_TESTS_CHECK_FOR_H
#define WCSTAMP_TESTS_CHECK_FOR_H

#include <string>

inline std::string labelled(const std::string& label, const std::string& value) { return label + ": " + value; }
inline std::string labelled(const std::string& label, long value) { return label + ": " + std::to_string(value); }
#define CHECK_EQUAL_FOR(label, expected, actual) CHECK_EQUAL(labelled(label, expected), labelled(label, actual))

// Whether text holds part, or lacks it; a failure shows part and the whole
// text.  The caller has contains() (sandbox.h).
#define CHECK_CONTAINS(text, part) \
	CHECK_EQUAL(std::string(part), contains(text, part) ? std::string(part) : std::string(text))
#define CHECK_LACKS(text, part) CHECK_EQUAL(std::string(), contains(text, part) ? std::string(text) : std::string())

#endif
