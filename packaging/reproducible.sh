# Sourced by the commands that pack a download, so that one source always packs to the same bytes.

# The date every packed file carries: SOURCE_DATE_EPOCH when given, else the one a source tarball
# carries, else the last commit's.
source_date_epoch() {
    local root=$1
    if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
        echo "$SOURCE_DATE_EPOCH"
    elif [ -e "$root/SOURCE_DATE_EPOCH" ]; then
        cat "$root/SOURCE_DATE_EPOCH"
    elif ! git -C "$root" log -1 --format=%ct 2>/dev/null; then
        echo "no date for the files: set SOURCE_DATE_EPOCH, or work in a git checkout or an unpacked source tarball" >&2
        return 1
    fi
}

# Gives the named files and directories under base the release's date and plain modes
# (executables 755, everything else 644), so neither the clock nor the umask shows.
normalise_files() {
    local base=$1 epoch=$2
    shift 2
    (cd "$base" && chmod -R u=rwX,go=rX -- "$@" && find "$@" -exec touch -h -d "@$epoch" {} +)
}

# Zips the named files and directories of base into zip, in one order, with UTC times and no
# owners or extra times (zip -X).
pack_zip() {
    local zip=$1 base=$2 epoch=$3
    shift 3
    normalise_files "$base" "$epoch" "$@"
    rm -f "$zip"
    (cd "$base" && find "$@" | LC_ALL=C sort | TZ=UTC zip -q -X -@ "$zip")
}
