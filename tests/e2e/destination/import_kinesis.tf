import {
  to = quorvel_destination.kinesis
  id = "shop/prod/${KINESIS_ID}"
}
