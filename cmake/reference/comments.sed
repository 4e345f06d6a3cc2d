# The public headers' comments as Doxygen reads documentation: the file's first comment
# documents the file (so that its free functions, types and enumerations are checked too), a
# comment block above a declaration documents it, a comment after a member on its line
# documents that member. A backslash in a whole-line comment is a Windows path's, not a
# Doxygen command, so it is doubled to stand for itself.
/^ *\/\//s|\\|\\\\|g
1s|^// |/// \\file\n/// |
s|^\( *\)// |\1/// |
s|^\( *\)//$|\1///|
s|\([,;{]\) *// |\1 ///< |
