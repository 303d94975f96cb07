# The alternative a CMake user would write: FindSubversion's Subversion_WC_INFO
# in a script, writing the same stamp.  cmake -DDIRECTORY=<working copy> -P cmake_stamp.cmake
find_package(Subversion REQUIRED)
Subversion_WC_INFO(${DIRECTORY} WC)
file(WRITE ${DIRECTORY}/svninfo.cpp
	"#include <wx/string.h>\nconst wxChar* SvnRevision = wxT(\"${WC_WC_REVISION}\");\n")
