# bash completion for varnello-cli: its commands, its options, and the values they take.
_varnello_cli() {
    local cur prev
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD-1]}

    local commands="ports detect read write set-id set-rate version offset move watch scan backup
        restore"
    local options="-h --help --port --id --rate --timeout --json --simulate --sim-id
        --sim-rate --sim-slave --sim-servo --sim-wire-time --sim-answer-delay --sim-latency-timer
        --sim-adapter-fault -o --output --inc --dec --angle --interval --count --force --check
        --map --version"
    local rates="115200 625000 1250000"

    case $prev in
        --port)
            # The COM names and device paths that "ports" lists. It reads only the system's port
            # list, but a Tab must never hang, so it gets two seconds. A path that the list lacks
            # (a by-id link, a pseudo-terminal) still completes as a file name.
            local ports
            ports=$(timeout 2 "${COMP_WORDS[0]}" ports </dev/null 2>/dev/null |
                awk 'NF == 2 {print $1; print $2}')
            COMPREPLY=($(compgen -W "$ports" -- "$cur"))
            if [[ ${#COMPREPLY[@]} -eq 0 && $cur == [/.\\]* ]]; then
                COMPREPLY=($(compgen -f -- "$cur"))
            fi
            return ;;
        --rate | --sim-rate | set-rate)
            COMPREPLY=($(compgen -W "$rates" -- "$cur"))
            return ;;
        --id | --sim-id | set-id)
            COMPREPLY=($(compgen -W "$(seq 0 31)" -- "$cur"))
            return ;;
        -o | --output | write)
            COMPREPLY=($(compgen -f -- "$cur"))
            return ;;
        backup | restore | --check)
            COMPREPLY=($(compgen -d -- "$cur"))
            return ;;
        --sim-adapter-fault)
            COMPREPLY=($(compgen -W "no-echo echo-only garbled-at:115200 garbled-at:625000
                garbled-at:1250000" -- "$cur"))
            return ;;
        --timeout | --angle | --interval | --count | --map | --sim-servo | --sim-answer-delay | \
            --sim-latency-timer)
            return ;;
    esac

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi
    # One command a line: offer the commands until one has been given.
    local word
    for word in "${COMP_WORDS[@]:1:COMP_CWORD-1}"; do
        [[ " $commands " == *" $word "* ]] && return
    done
    COMPREPLY=($(compgen -W "$commands" -- "$cur"))
}
complete -o filenames -F _varnello_cli varnello-cli
