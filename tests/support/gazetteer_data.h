/* Small datasets of gen_dataset's gazetteer profiles (ascending keyword ids,
 * cluster-wide country and region keywords, rare name words, co-located
 * places; degrees or [0, 1]) and queries shaped like searches over them, for
 * the comparisons with the reference solver. */
#ifndef GAZETTEER_DATA_H
#define GAZETTEER_DATA_H

#include "data_struct.h"
#include "dataset.h"
#include "mem_count.h"

/* obj_n places made by the generator for the seed (ids 1..obj_n), their
 * keyword entries charged to mem; released with release_data. */
data_t* ref_gazetteer_data(mem_count_t* mem, unsigned seed, int obj_n, bool unit_square);

/* key_n distinct keywords around an anchor place: up to key_n - 1 of its own
 * keywords (its country, class and name words, so one object may hold
 * several or all of them), the rest from other places of its country.  The
 * location is the anchor's own (shared by every place there) or a point
 * between it and another place.  Deterministic for a seed; released with
 * ref_release_query. */
query_t* ref_gazetteer_query(unsigned seed, const data_t* data, int key_n);

#endif
