import {
  to = quorvel_destination.lost
  id = "shop/prod/${DEST}"
}
