// The demo loop: the list of demos "startdemos" fills (client_conn.demos) is played one after
// the other while client_conn.demo_loop_index is not -1. A module of its own, with only the
// client's state below it, so that the main menu's closing and the host's end of a game can
// take the next step without the connection code.
// Depends on: the client records, the command buffer, the console, the screen layer (loading
// plaque).
#pragma once

// Queues "playdemo" with the next listed demo (from the start again after the last) and shows
// the loading plaque; with an empty list it says so and turns the loop off. Nothing while the
// loop is off.
void CL_PlayNextDemo();
