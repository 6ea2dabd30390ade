# The play frame's cost against the live entities on screen, beside the full-screen fill.
# gnuplot -e "data='frames.dat'; output='performance-frames.png'" frames.gp
set terminal pngcairo size 800,520 font ",10"
set output output
set termoption noenhanced
set title "Skirmora: one play frame (HandleEvents, Update, Draw), 640×480×32, medians"
set xlabel "live entities (the plane, bullets, enemies)"
set ylabel "frame cost (µs)"
set logscale xy
set xrange [0.8:2000]
set yrange [50:4000]
set grid
set key top left
plot data index 0 using 1:2 with linespoints lw 2 pt 7 title "bullets", \
     data index 1 using 1:2 with linespoints lw 2 pt 5 title "bullets × enemies (10×10, 100×100, 1000×100)", \
     data index 2 using 1:2 with linespoints lw 2 pt 9 title "enemies (64×64)", \
     data index 3 using 1:2 with lines dt 2 lw 2 title "one full-screen SDL_FillRect"
