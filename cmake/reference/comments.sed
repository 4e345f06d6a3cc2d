# The public headers' comments as Doxygen reads documentation: a comment block above a
# declaration documents it, a comment after a member on its line documents that member.
s|^\( *\)// |\1/// |
s|^\( *\)//$|\1///|
s|\([,;{]\) *// |\1 ///< |
