import {
  to = quorvel_feature_flag.again
  id = "proj/again"
}
