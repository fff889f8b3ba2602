import {
  to = quorvel_destination.segment
  id = "shop/prod/${SEGMENT_ID}"
}
