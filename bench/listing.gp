# Listing time against tree size, one line per method. Called by bench/report.py:
#   gnuplot -e "datafile='listing.dat'; outfile='listing.png'; x0=2000; y0=26" bench/listing.gp
# Columns of the data file: files, then the median time in milliseconds of ours, the floor,
# the floor with the layer's own command count, find(1) and std::filesystem. (x0, y0) is ours
# at the smallest tree; the dashed line through it is linear growth.
set terminal pngcairo size 900,560 font ",11"
set output outfile
set title "Recursive listing: median time against tree size (log-log)"
set xlabel "files in the tree (10 per directory)"
set ylabel "median time per listing (ms)"
set logscale xy
set format x "%.0s%c"
set grid xtics ytics mxtics mytics lc rgb "#dddddd"
set key top left box opaque
set xrange [1000:400000]
linear(x) = y0 * x / x0
plot linear(x) with lines dt 2 lw 1 lc rgb "#888888" title "linear growth from ours", \
     datafile using 1:2 with linespoints lw 2 pt 7 title "ListFiles (ours)", \
     datafile using 1:3 with linespoints lw 2 pt 5 title "bare Tcl globs (floor)", \
     datafile using 1:4 with linespoints lw 2 pt 9 title "bare Tcl, layer's command count", \
     datafile using 1:5 with linespoints lw 2 pt 11 title "find -type f (process)", \
     datafile using 1:6 with linespoints lw 2 pt 13 title "std::filesystem iterator"
