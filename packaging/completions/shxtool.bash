# bash completion for shxtool                              -*- shell-script -*-
# Commands, their options, folders after -o/--output and --export, archives
# (*.pff in any letter case: _filedir would match only "pff" and "PFF") where a
# command takes one.

_shxtool() {
    local cur prev words cword
    _init_completion || return

    local commands="list extract cat check missions activate deactivate terrains sounds add replace rename remove create compact"
    local common="-h --help -q --quiet -v --verbose"

    local command="" i
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            -*) ;;
            *)
                command=${words[i]}
                break
                ;;
        esac
    done

    case $prev in
        -o | --output | --export)
            _filedir -d
            return
            ;;
        --as | --status | --attributes | --game-attribute | --spare)
            return
            ;;
    esac

    if [[ -z $command ]]; then
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W "$common --version" -- "$cur"))
        else
            COMPREPLY=($(compgen -W "$commands" -- "$cur"))
        fi
        return
    fi

    local options=""
    case $command in
        list) options="--archive-wildcards --json --header" ;;
        extract) options="--archive-wildcards -o --output -n --no-clobber -f --force -p --to-stdout" ;;
        cat) options="--archive-wildcards" ;;
        check | missions | terrains) options="--json" ;;
        activate | deactivate) options="--archive-wildcards" ;;
        sounds) options="--archive-wildcards --export --json" ;;
        add) options="--as -f --force --no-backup --json --status --attributes --game-attribute --spare" ;;
        replace | rename | compact) options="--no-backup --json" ;;
        remove) options="--archive-wildcards --no-backup --json" ;;
        create) options="-f --force --json --status --attributes --game-attribute --spare" ;;
        *) return ;;
    esac

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$common $options" -- "$cur"))
        return
    fi

    # The first word after the command: an archive, or a game folder.
    local arguments=0
    for ((i = i + 1; i < cword; i++)); do
        case ${words[i]} in
            -o | --output | --export | --as | --status | --attributes | --game-attribute | --spare) ((i++)) ;;
            -*) ;;
            *) ((arguments++)) ;;
        esac
    done
    case $command in
        list | extract | cat | sounds | check | rename | remove | compact)
            ((arguments == 0)) && _filedir '[pP][fF][fF]'
            ;;
        add | replace | create)
            if ((arguments == 0)); then
                _filedir '[pP][fF][fF]'
            elif [[ $command != replace ]] || ((arguments == 2)); then
                _filedir
            fi
            ;;
        missions | terrains | activate | deactivate)
            ((arguments == 0)) && _filedir -d
            ;;
    esac
} &&
    complete -F _shxtool shxtool

# ex: filetype=sh
