// Prints the revision of the working copy this program was built from.
#include <wx/init.h>
#include <wx/string.h>

#include <cstdio>

// Defined by the stamp that wcstamp writes before every build (with CMake or
// make, the copy of svninfo.cpp that the build keeps).
extern const wxChar* SvnRevision;

int main()
{
	wxInitializer initializer;
	if (!initializer.IsOk()) {
		std::fprintf(stderr, "about: cannot initialise wxWidgets\n");
		return 1;
	}
	const wxString revision(SvnRevision);
	if (revision.empty())
		std::printf("built from an unknown revision\n");
	else
		std::printf("built from revision %s\n", static_cast<const char*>(revision.utf8_str()));
	return 0;
}
