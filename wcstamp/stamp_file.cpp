#include "stamp_file.h"

#include "platform.h"

FILE* createStampFile()
{
	return createForUpdate("svninfo.cpp");
}

bool writeHead(FILE* out)
{
	return fputs("#include <wx/string.h>\n", out) != EOF
	    && fputs("const wxChar* SvnRevision = wxT(\"", out) != EOF;
}

bool writeRevision(FILE* out, const std::string& revision)
{
	// Byte for byte: the revision is never escaped or examined.
	return fprintf(out, "%s", revision.c_str()) >= 0;
}

bool writeTail(FILE* out)
{
	return fputs("\");\n", out) != EOF;
}
