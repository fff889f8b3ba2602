resource "quorvel_environment" "test" {
  project_key = "scope"
  key         = "test"
  name        = "Test"
  color       = "cccccc"
  tags        = ["changed-here"]
}

import {
  to = quorvel_environment.test
  id = "scope/test"
}
