// libFuzzer target: arbitrary bytes as the output of "svn info", through the
// scan and the extraction, checked against what they promise.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "revision_probe.h"

namespace {

const char marker[] = "Revision: ";
const char trimCharacters[] = " \r\n\t\v";

void require(bool condition, const char* what)
{
	if (!condition) {
		fprintf(stderr, "revision_probe_fuzz: %s\n", what);
		abort();
	}
}

// The chunk a read of at most 255 characters, ended by a line feed, delivers
// from offset; the scan compares it as a C string, so a zero byte ends it.
std::string chunkAt(const uint8_t* data, size_t size, size_t& offset)
{
	const size_t start = offset;
	while (offset < size && offset - start < lineBufferSize - 1) {
		if (data[offset++] == '\n')
			break;
	}
	return std::string(reinterpret_cast<const char*>(data) + start, offset - start);
}

std::string asCString(const std::string& chunk)
{
	return chunk.substr(0, chunk.find('\0'));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	// The first chunk that starts a line and holds the marker, by the model
	// above.
	bool expectFound = false, startsLine = true;
	std::string expectChunk;
	size_t offset = 0;
	while (offset < size && !expectFound) {
		const std::string raw = chunkAt(data, size, offset);
		const std::string chunk = asCString(raw);
		if (startsLine && chunk.find(marker) != std::string::npos) {
			expectFound = true;
			expectChunk = chunk;
		}
		startsLine = raw.back() == '\n';
	}

	FILE* query = size > 0 ? fmemopen(const_cast<uint8_t*>(data), size, "r") : tmpfile();
	require(query != NULL, "cannot open the input as a stream");
	// Exactly the run's buffer, on the heap, so a byte beyond it is caught.
	std::unique_ptr<char[]> line(new char[lineBufferSize]());
	const bool found = scanForRevision(query, line.get());
	const long unread = ftell(query);
	fclose(query);

	require(found == expectFound, "found disagrees with the chunks of the input");
	if (!found)
		return 0;
	require(line[lineBufferSize - 1] == '\0', "the buffer is not terminated");
	require(std::string(line.get()) == expectChunk, "the buffer does not hold the first marked chunk");
	require(unread == static_cast<long>(offset), "the scan read beyond the marked chunk");

	// Field 1: after the first run of colons that follows some other text.
	const size_t fieldZero = expectChunk.find_first_not_of(':');
	const size_t fieldOne = expectChunk.find_first_not_of(':', expectChunk.find(':', fieldZero));
	const std::string field = expectChunk.substr(fieldOne, expectChunk.find(':', fieldOne) - fieldOne);

	const std::string revision = extractRevision(line.get());
	require(field.find(revision) != std::string::npos, "the revision is not part of field 1");
	require(revision.find(':') == std::string::npos, "the revision holds a colon");
	if (!revision.empty()) {
		require(strchr(trimCharacters, revision.front()) == NULL, "the revision starts with a trimmed character");
		require(strchr(trimCharacters, revision.back()) == NULL, "the revision ends with a trimmed character");
	}
	// Nothing but trimmed characters was dropped.
	const size_t kept = field.find(revision);
	require(field.find_first_not_of(trimCharacters) == (revision.empty() ? std::string::npos : kept),
	        "more than the leading trimmed characters were dropped");
	require(field.find_last_not_of(trimCharacters) == (revision.empty() ? std::string::npos : kept + revision.size() - 1),
	        "more than the trailing trimmed characters were dropped");
	return 0;
}
