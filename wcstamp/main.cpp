// wcstamp: stamps the revision of a Subversion working copy into the
// generated source file "svninfo.cpp" in that working copy.
#include <cstdio>

#include "platform.h"
#include "revision_probe.h"
#include "stamp_file.h"

int WCSTAMP_MAIN(int argc, nativeChar* argv[])
{
	if (argc < 2) {
		printf("usage: wcstamp <directory>\n");
		return -1;
	}
	// Going on elsewhere would stamp the directory the tool was started in.
	if (changeDirectory(argv[1]) != 0) {
		perror("failed to enter directory");
		return -1;
	}

	FILE* query = startQuery();
	if (query == NULL) {
		printf("failed to execute svn\n");
		return -1;
	}
	char line[lineBufferSize] = {0};
	const bool found = scanForRevision(query, line);

	FILE* out = createStampFile();
	if (out == NULL) {
		perror("failed to create output file");
		closeCommand(query);
		return -1;
	}
	// Flushed before the client is waited for, so that a run killed while
	// the client lingers leaves the whole stamp.
	bool written = writeHead(out)
	    && (!found || writeRevision(out, extractRevision(line)))
	    && writeTail(out)
	    && fflush(out) == 0;
	if (!written)
		perror("failed to write output file");

	closeCommand(query);  // waits for the client; its exit status is not looked at
	if (fclose(out) != 0 && written) {
		perror("failed to write output file");
		written = false;
	}
	return written ? 0 : -1;
}
