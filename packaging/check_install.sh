#!/usr/bin/env bash
# Installs a build into a fresh folder and checks what a desktop and a shell
# get from it: manual pages, shell completion, AppStream metainfo, the file
# type of PFF archives, the copyright file and the changelog. A part whose
# checking tool is missing is skipped with a message (scripts/setup installs
# them all).
#
#   check_install.sh BUILD_DIR PREFIX SHXTOOL VERSION GUI(0|1)
set -uo pipefail

build=$1 prefix=$2 shxtool=$3 version=$4 gui=$5
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
skip() { echo "SKIP: $*"; }
have() { command -v "$1" > /dev/null 2>&1; }

rm -rf "$prefix"
if ! cmake --install "$build" --prefix "$prefix" > "$prefix.log" 2>&1; then
    cat "$prefix.log"
    echo "FAIL: cmake --install $build --prefix $prefix"
    exit 1
fi
share=$prefix/share

expect_file() {
    [ -s "$1" ] || fail "not installed: ${1#"$prefix"/}"
}

# The commands and each command's long options, as the program tells them.
commands=$("$shxtool" --help | sed -n '/^Subcommands:/,$p' | sed -n 's/^  \([a-z][a-z0-9-]*\)  .*/\1/p')
[ -n "$commands" ] || fail "no commands in shxtool --help"

# Manual pages: one for each program and one for each command.
man1=$share/man/man1
pages="shxtool"
for command in $commands; do pages="$pages shxtool-$command"; done
[ "$gui" = 1 ] && pages="$pages shxtools"
if [ ! -d "$man1" ] && ! have help2man; then
    skip "manual pages: help2man is not installed"
else
    for page in $pages; do
        file=$man1/$page.1.gz
        expect_file "$file"
        [ -s "$file" ] || continue
        gzip -t "$file" || fail "$page.1.gz is not a valid gzip file"
        zcat "$file" | grep -q "^$page \\\\- ." || fail "$page.1.gz: NAME does not name $page"
        if have man; then
            warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$file" 2>&1 > /dev/null)
            [ -z "$warnings" ] || fail "$page.1.gz: $warnings"
        fi
    done
    have man || skip "formatting the manual pages: man is not installed"
fi

# Shell completion: parses in its shell, and knows every command and option.
bash_completion=$share/bash-completion/completions/shxtool
zsh_completion=$share/zsh/vendor-completions/_shxtool
fish_completion=$share/fish/vendor_completions.d/shxtool.fish
for file in "$bash_completion" "$zsh_completion" "$fish_completion"; do
    expect_file "$file"
done
bash -n "$bash_completion" || fail "bash completion does not parse"
if have zsh; then zsh -n "$zsh_completion" || fail "zsh completion does not parse"; else skip "zsh completion: zsh is not installed"; fi
if have fish; then fish -n "$fish_completion" || fail "fish completion does not parse"; else skip "fish completion: fish is not installed"; fi
for command in $commands; do
    options=$("$shxtool" "$command" --help | grep -o -- '--[a-z][a-z-]*' | sort -u)
    for file in "$bash_completion" "$zsh_completion" "$fish_completion"; do
        grep -qw -- "$command" "$file" || fail "${file##*/} does not know the command $command"
        for option in $options; do
            # fish names long options without their dashes (-l json).
            grep -q -- "$option\\b" "$file" || grep -q -- "-l ${option#--}\\b" "$file" ||
                fail "${file##*/} does not know $command $option"
        done
    done
done

# AppStream metainfo and the desktop entry.
metainfo=$share/metainfo/org.example.shxtools.metainfo.xml
mime=$share/mime/packages/shxtools-pff.xml
desktop=$share/applications/shxtools.desktop
for file in "$metainfo" "$mime" "$desktop" "$share/icons/hicolor/scalable/apps/shxtools.svg"; do
    expect_file "$file"
done
if have xmllint; then
    xmllint --noout "$metainfo" "$mime" || fail "metainfo or MIME type is not well-formed XML"
else
    skip "XML well-formedness: xmllint is not installed"
fi
if have appstreamcli; then
    appstreamcli validate --no-net --pedantic "$metainfo" > "$prefix.appstream.log" 2>&1 ||
        fail "appstreamcli validate: $(cat "$prefix.appstream.log")"
else
    skip "metainfo validation: appstreamcli is not installed"
fi
grep -q "<release version=\"$version\"" "$metainfo" || fail "metainfo has no release $version"
if have desktop-file-validate; then
    desktop-file-validate "$desktop" || fail "desktop entry does not validate"
else
    skip "desktop entry validation: desktop-file-validate is not installed"
fi

# The file type: by the name *.pff in any letter case, or by a header that a
# text file cannot have, never by "PFF" at offset 4 alone.
if have update-mime-database && have gio; then
    update-mime-database "$share/mime" > /dev/null 2>&1 || fail "update-mime-database rejects the MIME type"
    files=$prefix/files
    mkdir -p "$files"
    printf 'abcdPFF is not an archive\nbut a text file\n' > "$files/notes"
    cp "$files/notes" "$files/notes.txt"
    cp "$files/notes" "$files/named.pff"
    cp "$files/notes" "$files/NAMED.PFF"
    # The 20-byte header of an empty archive.
    printf 'abcdPFF\0\0\0\0\0\0\0\0\0\024\0\0\0' > "$files/game-data"
    while read -r name expected; do
        got=$(XDG_DATA_HOME=$share XDG_DATA_DIRS=$share:/usr/share \
            gio info -a standard::content-type "$files/$name" | sed -n 's/.*content-type: //p')
        [ "$got" = "$expected" ] || fail "$name is typed $got, not $expected"
    done << 'CASES'
notes text/plain
notes.txt text/plain
named.pff application/x-shvg-pff
NAMED.PFF application/x-shvg-pff
game-data application/x-shvg-pff
CASES
else
    skip "file type detection: update-mime-database or gio is not installed"
fi

# The copyright file and the changelog.
doc=$share/doc/shxtools
expect_file "$doc/copyright"
head -n 1 "$doc/copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "copyright is not in the machine-readable format"
grep -q '^License: MIT$' "$doc/copyright" || fail "copyright does not name the MIT licence"
grep -q '<project_license>MIT</project_license>' "$metainfo" ||
    fail "metainfo does not name the MIT licence"
expect_file "$doc/changelog.gz"
zcat "$doc/changelog.gz" | head -n 1 | grep -q "^shxtools ($version) " ||
    fail "changelog.gz does not start with version $version"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "installed files are complete and well-formed"
