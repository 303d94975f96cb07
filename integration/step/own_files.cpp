/*
 * Writes the build's files so that a reader finds the old bytes or the new ones, not a part of
 * them. refreshCopy first compares what is there through readWhole and stops when the bytes agree,
 * so the file keeps its times. Otherwise putWhole has writeOwnFile fill a new file beside the
 * target, under a name from makeOwnFile, and then moves it into place.
 */
#include "own_files.h"

nativeString temporaryName(const nativeString& base, unsigned long process, unsigned attempt)
{
	// Base stamp.h, process 42 and attempt 0 give stamp.h.42-0.new, in the target's own directory.
	return base + fromUtf8("." + std::to_string(process) + "-" + std::to_string(attempt) + ".new");
}

bool makeOwnFile(const nativeString& base,
                 const std::function<bool(const nativeString& name, bool& taken, std::string& why)>& make,
                 nativeString& name, std::string& why)
{
	bool taken = true;
	// Only a taken name leads to another attempt; make must clear taken on any other failure, or
	// the loop repeats it 100 times.
	for (unsigned attempt = 0; taken && attempt < 100; ++attempt) {
		name = temporaryName(base, processId(), attempt);
		if (make(name, taken, why))
			return true;
		if (!taken)
			return false;
	}
	return false;
}

bool readWhole(const nativeString& path, size_t limit, std::string& content)
{
	File file;
	unsigned long long size;
	std::string why;
	// One byte more than the size is asked for, so a file that grew meanwhile fails the last
	// comparison.
	return file.openExisting(path, why) && file.regular(size) && size <= limit &&
	       file.readFromStart(static_cast<size_t>(size) + 1, content) && content.size() == size;
}

std::string writeOwnFile(const nativeString& path, const std::string& content, nativeString& fresh)
{
	File out;
	std::string why;
	const auto create = [&](const nativeString& name, bool& taken, std::string& failure) {
		return out.create(name, taken, failure);
	};
	if (!makeOwnFile(path, create, fresh, why))
		return "cannot write a new " + printable(path) + ": " + why;
	size_t written = 0;
	const bool whole = out.write(content, written, why);
	// Closing comes first in the test, so the file is closed even after a short write, before it
	// is removed.
	if (!out.close(why) || !whole) {
		removeFile(fresh);
		return "writing a new " + printable(path) + " failed: it holds " + std::to_string(written) + " of " +
		       std::to_string(content.size()) + " bytes: " + why;
	}
	return "";
}

std::string putWhole(const nativeString& path, const std::string& content)
{
	nativeString fresh;
	const std::string failure = writeOwnFile(path, content, fresh);
	if (!failure.empty())
		return failure;
	std::string why;
	if (!replaceFile(fresh, path, why)) {
		removeFile(fresh);
		return "cannot replace " + printable(path) + ": " + why;
	}
	return "";
}

std::string refreshCopy(const nativeString& copy, const std::string& content)
{
	// Only a file is replaced (or a link, never followed): a device or a pipe
	// named as the copy (/dev/null, say) is the system's.
	const Entry entry = entryOf(copy);
	if (entry.exists && !entry.isLink && !entry.isRegular)
		return printable(copy) + " is not a file the build can replace; name another copy, or remove it";
	std::string held;
	if (readWhole(copy, content.size(), held) && held == content)
		return "";
	const std::string failure = putWhole(copy, content);
	// Another build of this build tree may hold the copy open while it puts
	// the same bytes there (Windows refuses to replace it then).
	if (!failure.empty() && readWhole(copy, content.size(), held) && held == content)
		return "";
	return failure;
}
