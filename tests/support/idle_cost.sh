# Sourced by the scripts that measure what Velmarr costs while it waits.

# The context switches of all of a process's threads: each is a wake-up of one
# of them (a voluntary switch is a thread going back to sleep, an involuntary one
# a thread put aside while it still had work).
context_switches() {   # pid
    cat /proc/"$1"/task/*/status 2>/dev/null |
        awk '/^(non)?voluntary_ctxt_switches:/ { s += $2 } END { print s + 0 }'
}

cpu_ticks() {   # pid -> user + system time, in clock ticks
    awk '{ sub(/^.*\) /, ""); print $12 + $13 }' /proc/"$1"/stat
}

# Watches a process for a while and sets $cpu_percent (of one core, two
# decimals) and $wakeups (per second, rounded).
measure_idle_cost() {   # pid seconds
    local hz c0 t0 n0 c1 t1 n1
    hz=$(getconf CLK_TCK)
    c0=$(context_switches "$1"); t0=$(cpu_ticks "$1"); n0=$(date +%s%N)
    sleep "$2"
    c1=$(context_switches "$1"); t1=$(cpu_ticks "$1"); n1=$(date +%s%N)
    read -r cpu_percent wakeups < <(awk -v c=$(( c1 - c0 )) -v t=$(( t1 - t0 )) -v hz="$hz" -v ns=$(( n1 - n0 )) \
        'BEGIN { s = ns / 1e9; printf "%.2f %.0f\n", 100 * t / hz / s, c / s }')
}

# True when the measured cost is within the limits.
idle_cost_within() {   # max_cpu_percent max_wakeups
    awk -v c="$cpu_percent" -v w="$wakeups" -v mc="$1" -v mw="$2" 'BEGIN { exit !(c <= mc && w <= mw) }'
}
