# The Debian packages the scripts need, shared by tools/deps and tools/windows-test: sourced by
# them, not run. Every function here changes the system only where it says so.

# as_root COMMAND ...: runs COMMAND as root, through sudo unless this already is root.
as_root() {
  if [ "$(id -u)" -ne 0 ]; then
    sudo "$@"
  else
    "$@"
  fi
}

# apt_get ARG ...: apt-get as root, never asking a question.
apt_get() { as_root env DEBIAN_FRONTEND=noninteractive apt-get "$@"; }

# packages_missing PACKAGE ...: prints the packages that are not installed, one a line, in the
# order given. A PACKAGE may name an architecture (wine32:i386).
packages_missing() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' ||
      printf '%s\n' "$p"
  done
}

# packages_install PACKAGE ...: refreshes the system's package lists and installs the packages
# from its sources, without recommended ones. A PACKAGE of a foreign architecture (NAME:ARCH)
# adds ARCH to dpkg's architectures first, when it is not there yet. Non-zero when a step fails.
packages_install() {
  local p arch native
  native="$(dpkg --print-architecture)"
  for p in "$@"; do
    [[ "$p" == *:* ]] || continue
    arch="${p##*:}"
    [ "$arch" = "$native" ] && continue
    dpkg --print-foreign-architectures | grep -qxF "$arch" ||
      as_root dpkg --add-architecture "$arch" || return
  done
  apt_get update -qq || return
  apt_get install -y -qq --no-install-recommends "$@"
}

# apt_debian_src_entries DIR: writes into DIR a deb-src entry for each of the system's Debian
# "deb" entries, the system's sources being where apt-config says (Dir::Etc::sourcelist and
# Dir::Etc::sourceparts): the one-line ones to DIR/debian-src.list, the deb822 ones (their
# stanzas whose URIs are Debian's) to DIR/debian-src.sources. Reads the system's sources only.
# Non-zero, saying so, when there is no Debian entry.
apt_debian_src_entries() {
  local dir="$1" list= parts= f
  eval "$(apt-config shell list Dir::Etc::sourcelist/f parts Dir::Etc::sourceparts/d)"
  mkdir -p "$dir"
  : >"$dir/debian-src.list"
  : >"$dir/debian-src.sources"
  for f in "$list" "${parts%/}"/*.list; do
    [ -f "$f" ] || continue
    sed -n -E 's/^deb([[:space:]].*debian.*)$/deb-src\1/p' "$f" >>"$dir/debian-src.list"
  done
  for f in "${parts%/}"/*.sources; do
    [ -f "$f" ] || continue
    # Paragraph mode: one stanza a record.
    awk 'BEGIN { RS = "" }
      {
        n = split($0, lines, "\n"); debian = 0; binary = 0
        for (i = 1; i <= n; i++) {
          if (lines[i] ~ /^URIs:.*debian/) debian = 1
          if (lines[i] ~ /^Types:(.*[[:space:]])?deb([[:space:]]|$)/) binary = 1
        }
        if (!debian || !binary) next
        for (i = 1; i <= n; i++) {
          if (lines[i] ~ /^Types:/) lines[i] = "Types: deb-src"
          print lines[i]
        }
        print ""
      }' "$f" >>"$dir/debian-src.sources"
  done
  if [ ! -s "$dir/debian-src.list" ] && [ ! -s "$dir/debian-src.sources" ]; then
    echo "no Debian deb entry in $list or $parts to make a deb-src entry from" >&2
    return 1
  fi
}

# apt_source_fetch DIR PACKAGE ...: fetches the source packages and unpacks them in DIR (which
# must exist), from deb-src entries made from the system's Debian entries. apt-get reads them
# from a sources list of this function's own and keeps its package lists and caches beside it,
# in a temporary directory removed afterwards: the system's sources, package lists and caches
# stay as they were. Non-zero when a step fails.
apt_source_fetch() {
  local dir="$1" own rc=0
  shift
  own="$(mktemp -d "${TMPDIR:-/tmp}/apt-source.XXXXXX")" || return
  mkdir -p "$own/lists/partial" "$own/cache/archives/partial"
  : >"$own/sources.list"
  # apt's sandbox user could not reach these directories (nor, for the download, DIR).
  local own_apt=(-o Dir::Etc::sourcelist="$own/sources.list"
    -o Dir::Etc::sourceparts="$own/sources.list.d"
    -o Dir::State::Lists="$own/lists" -o Dir::Cache="$own/cache"
    -o APT::Sandbox::User=root)
  apt_debian_src_entries "$own/sources.list.d" &&
    apt_get "${own_apt[@]}" update -qq &&
    (cd "$dir" && apt_get "${own_apt[@]}" source -qq "$@") || rc=$?
  as_root rm -rf "$own"
  return "$rc"
}
