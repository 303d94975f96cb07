# bench/results.png from bench/run's tables. bench/run passes with -e:
#   output  the PNG to write
#   times   files, then the spread (median, least, most of the rounds'
#           medians) of wcstamp, sh -c 'svn info', the empty program, ...
#   noop    label, median seconds, short label, least, most (tab-separated)
#   rounds, runs  how many rounds, of how many runs, the spreads come from
set terminal pngcairo size 1500,600 font "sans,11" noenhanced
set output output
set multiplot layout 1,2

set title sprintf("Time to stamp a working copy (median of %d rounds of %d runs; bars: least to most)", rounds, runs)
set xlabel "files in the working copy"
set ylabel "seconds"
set logscale xy
set offsets graph 0.05, graph 0.05, 0, 0
set key right bottom
set grid
plot times using 1:2:3:4 with yerrorlines lw 2 pt 7 title "wcstamp", \
	"" using 1:5:6:7 with yerrorlines lw 2 pt 7 title "sh -c 'svn info'"

unset logscale
unset xlabel
set title sprintf("No-op builds (median of %d rounds of %d runs; bars: least to most)", rounds, runs)
set ylabel "milliseconds"
set style fill solid 0.6
set boxwidth 0.6
set yrange [0:*]
set datafile separator "\t"
set offsets 0, 0, graph 0.12, 0
set xtics () rotate by 30 right
set key off
# The MSBuild rows (xbuild, which takes a Mono start-up of its own) would
# dwarf the others: they are in the tables only.
other(label) = strstrt(label, "MSBuild") == 0
stats noop using (other(strcol(3))) nooutput
set xrange [-1:STATS_sum]
plot noop using 0:(other(strcol(3)) ? 1000 * $2 : NaN):xtic(other(strcol(3)) ? strcol(3) : "") with boxes lw 2, \
	"" using 0:(other(strcol(3)) ? 1000 * $2 : NaN):(other(strcol(3)) ? 1000 * $4 : NaN):(other(strcol(3)) ? 1000 * $5 : NaN) \
		with yerrorbars lc black pt 0, \
	"" using 0:(other(strcol(3)) ? 1000 * $5 : NaN):(sprintf("%.1f", 1000 * $2)) with labels offset 0,0.8 font ",9"
unset multiplot
